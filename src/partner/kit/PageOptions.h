// What the panels' pages share: the look of the options that switch their sub-pages (grey text,
// blue once hot, pushed, focused or selected), and building a page from its own skin. UI thread only.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/CControlUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"

void StyleSubPageOption(DuiLib::CControlUI* option);

// The mark in the corner of a panel's store button that tells of new items in the store; hide
// takes it off. Nothing without a button.
void ShowStoreUpdateMark(DuiLib::CControlUI* storeButton, bool hide);

// Builds skin into page (the page as builder callback) with the root at a fixed width and height,
// and registers the page as a notifier of the window once (*notifierAdded). When nothing can be
// built the page is emptied and false comes back.
template <class Page>
bool BuildPageSkin(Page* page, DuiLib::CPaintManagerUI* manager, const wchar_t* skin, int width, int height,
                   bool* notifierAdded) {
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(skin, nullptr, page, manager);
  if (!root) {
    page->RemoveAll();
    return false;
  }
  root->SetFixedHeight(height);
  root->SetFixedWidth(width);
  page->Add(root);
  if (manager && !*notifierAdded) *notifierAdded = manager->AddNotifier(page);
  return true;
}
