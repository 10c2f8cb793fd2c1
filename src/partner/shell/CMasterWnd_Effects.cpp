// The main window's part in the effects: elements moved in the preview, widgets moved and stored, and
// the effect lists' updates handed to the pages that show them.
#include "beauty/CBeautify.h"
#include "devices/CBrameGameWnd.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/MasterWndMessages.h"
#include "models/CEffectsDepository.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "win32/base.h"
#include "win32/windows.h"

void CMasterWnd::AddEffectRoutes() {
  m_routes.AddMessage(UWM_EFFECT_BOX_MOVED, this, [this](WPARAM name, LPARAM point) {
    OnEffectBoxMoved(reinterpret_cast<const wchar_t*>(name), point);
  });
  m_routes.AddMessage(UWM_EFFECT_MOVED, this,
                      [this](WPARAM name, LPARAM) { OnEffectMoved(reinterpret_cast<const wchar_t*>(name)); });
  m_routes.AddMessage(UWM_MOVE_WIDGET, this, [this](WPARAM index, LPARAM point) {
    OnMoveWidget(static_cast<int>(index), reinterpret_cast<const POINT*>(point));
  });
  m_routes.AddMessage(UWM_EFFECT_LIST_REFRESH, this,
                      [this](WPARAM category, LPARAM) { RefreshEffectStore(static_cast<EffectCategory>(category)); });
  m_routes.AddMessage(UWM_EFFECT_LIST_RELOAD, this,
                      [this](WPARAM category, LPARAM) { ReloadEffectList(static_cast<EffectCategory>(category)); });
  m_routes.AddMessage(UWM_DELETE_EFFECT_CONFIRMED, this, [this](WPARAM category, LPARAM) {
    if (static_cast<EffectCategory>(category) == kCategorySubtitle) {
      if (m_subtitleTab) m_subtitleTab->OnDeleteConfirmed();
    } else if (m_specialEffects) {
      m_specialEffects->DeleteSelectedEffect(static_cast<EffectCategory>(category));
    }
  });
  m_routes.AddMessage(UWM_UPDATE_PROMPT, this, [this](WPARAM, LPARAM hide) {
    // The two store buttons tell of the store's news together.
    if (!m_beautify || !m_subtitleTab) return;
    m_beautify->ShowUpdatePrompt(hide != 0);
    m_subtitleTab->ShowUpdatePrompt(hide != 0);
  });
  m_routes.AddMessage(UWM_EFFECT_LISTS_UPDATED, this, [this](WPARAM, LPARAM) {
    if (m_specialEffects) m_specialEffects->ReloadStoreLists();
    if (m_subtitleTab) m_subtitleTab->ReloadTemplates();
    if (CBrameGameWnd* game = GetGameWnd()) game->LoadGameStoreList();
  });
}

void CMasterWnd::OnEffectBoxMoved(const wchar_t* name, LPARAM packedPoint) {
  if (!m_preview) return;
  const POINT point{GET_X_LPARAM(packedPoint), GET_Y_LPARAM(packedPoint)};
  m_preview->MoveEffectElement(name, &point);
  PostMessageW(m_hWnd, UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(name), packedPoint);
}

void CMasterWnd::OnEffectMoved(const wchar_t* name) {
  if (m_subtitleTab) m_subtitleTab->OnEffectMoved(name);
  if (m_specialEffects) m_specialEffects->SaveWidgetPositions();
}

void CMasterWnd::OnMoveWidget(int index, const POINT* point) {
  if (!m_specialEffects) return;
  if (index >= 0) m_specialEffects->MoveWidget(index, point);
  m_specialEffects->SaveWidgetPositions();
}

void CMasterWnd::RefreshEffectStore(EffectCategory category) {
  if (category < kCategoryColorFilters || category > kCategoryAiranimation) return;
  // The list takes the update whether or not a window shows it now, so the list written back below
  // keeps it.
  CEffectsDepository::GetInstance()->ReadListUpdate(category);
  if ((category == kCategoryColorFilters || (category >= kCategoryWidgets && category <= kCategoryGesture)) &&
      m_specialEffects) {
    m_specialEffects->AddUpdatedStoreItems(category);
  } else if (((category >= kCategoryMc && category <= kCategoryFunny) || category == kCategoryAiranimation) &&
             m_liveEffectBoard) {
    m_liveEffectBoard->OnStoreListUpdated(category);
  } else if (category == kCategorySubtitle && m_subtitleTab) {
    m_subtitleTab->RefreshTemplateList();
  } else if (category == kCategoryGame && GetGameWnd()) {
    // The game store belongs to game live, which runs in landscape output only.
    const SIZE camera = GetCameraSize();
    if (camera.cx > camera.cy) GetGameWnd()->AddUpdatedStoreItems();
  }
  CEffectsDepository::GetInstance()->SaveList(category);
}

void CMasterWnd::ReloadEffectList(EffectCategory category) {
  // A deleted effect reaches its list file only here.
  CEffectsDepository::GetInstance()->SaveList(category);
  if (category == kCategorySubtitle) {
    if (m_subtitleTab) m_subtitleTab->ReloadTemplates();
  } else if (m_specialEffects) {
    m_specialEffects->ReloadStoreList(category);
  }
}
