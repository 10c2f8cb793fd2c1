// The base of the application's skinned windows: each finds its skin file and pictures in the one
// "Skin" folder copied beside the program. `Base` is the toolkit's window kind (a plain window, or a
// menu). UI thread only, as the toolkit's windows are.
#pragma once

#include "duilib/CMenuWnd.h"
#include "duilib/WindowImplBase.h"

template <class Base>
class CSkinned : public Base {
 public:
  using Base::Base;

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"Skin"; }
};

using CSkinnedWindow = CSkinned<DuiLib::WindowImplBase>;
