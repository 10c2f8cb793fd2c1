// The rows of the preview and the page panels: the beauty panel, the device tab, the live-effect
// board, the subtitle page and the special-effects panel.
#include "MessageTableFixture.h"

namespace message_table {

// These rows check the boxes drawn over the preview. The two hiding messages start with boxes
// shown, and the two selection-box messages run the conversion between canvas and screen in
// opposite directions: one places the box from the element, the other places the element from the
// box.
TEST_F(MessageTableTest, PreviewRows) {
  // The effect-box row passes this buffer's address in lParam, so it must be declared before the
  // table and stay alive until RunRows has returned.
  wchar_t widgetName[64] = L"tablewidget";
  // Shared by the lambdas through capture by reference: an arrange step stores the selected
  // element here and the check of the same row reads it. Both rows that use it set it anew, so no
  // value is carried from one row to the next.
  unsigned element = 0;

  // Building the table runs none of the lambdas. Fields a row leaves out keep their defaults, and
  // a parameter that is known only at run time is filled in by the arrange step through its Row
  // reference.
  const std::vector<Row> table = {
      {.name = "UWM_OUTPUT_SIZE_CHANGED",
       .id = UWM_OUTPUT_SIZE_CHANGED,
       .wParam = 540,
       .lParam = 960,
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
      {.name = "UWM_HIDE_SELECTION_BOXES",
       .id = UWM_HIDE_SELECTION_BOXES,
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
      {.name = "UWM_SELBOX_END_TRACK",
       .id = UWM_SELBOX_END_TRACK,
       .arrange =
           [&](Row& row) {
             element = SelectedGuidanceElement();
             // The boxes are hidden after the selection so that the box found by the check was
             // brought up by the message. A box still showing from the arrangement would satisfy
             // the visibility check by itself.
             SendMessageW(Hwnd(), UWM_HIDE_SELECTION_BOXES, 0, 0);
             row.wParam = element;
           },
       .check =
           [&](const Observed&) {
             // The fixed box frames the element.
             EXPECT_TRUE(Shown(FixedBox()));
             // The engine gives the element's rectangle in canvas units. It is converted to the
             // preview's client pixels and then to screen pixels, because the box is a window of
             // its own and WindowRect measures it on the screen. Leaving out either step would
             // compare different coordinate systems.
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             RECT box = window_->GetPreview()->CanvasToPreviewRect(r);
             ClientRectToScreen(Preview(), &box);
             // RECT has no equality operator, so the Show forms are compared, which also makes a
             // failure print both rectangles.
             EXPECT_EQ(Show(WindowRect(FixedBox())), Show(box));
           },
       .restore = [&] { BackToPlainLayout(); }},
      {.name = "UWM_SELBOX_RECT_CHANGED",
       .id = UWM_SELBOX_RECT_CHANGED,
       .arrange =
           [&](Row& row) {
             // The row before this one ends by going back to the plain layout, so the element has
             // to be selected again here.
             element = SelectedGuidanceElement();
             // The box dragged 40 pixels right.
             const RECT r = WindowRect(FixedBox());
             // SWP_NOSIZE makes the two zeros for width and height ignored, so the box keeps its
             // size and its top and just slides. A box at left 100 ends up at left 140. The other
             // flags leave its place in the window stack and the active window alone.
             SetWindowPos(FixedBox(), nullptr, r.left + 40, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             // Here the box's window goes in wParam and the element in lParam, whereas
             // UWM_SELBOX_END_TRACK takes the element in wParam. Swapping the two would hand over
             // a window handle as an element number.
             row.wParam = reinterpret_cast<WPARAM>(FixedBox());
             row.lParam = element;
           },
       .check =
           [&](const Observed&) {
             // This goes the opposite way from the UWM_SELBOX_END_TRACK row: screen pixels to the
             // preview's client pixels, then to canvas units, where the engine holds the element.
             // After the drag the box is the source and the element must have followed it.
             RECT box = WindowRect(FixedBox());
             ScreenRectToClient(Preview(), &box);
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             EXPECT_EQ(Show(r), Show(window_->GetPreview()->PreviewToCanvasRect(box)));
           },
       .restore = [&] { BackToPlainLayout(); }},
      {.name = "UWM_EFFECT_BOX_RELEASED",
       .id = UWM_EFFECT_BOX_RELEASED,
       .wParam = kCategoryWidgets,
       .lParam = reinterpret_cast<LPARAM>(widgetName),
       .arrange = [&](Row&) { ::ShowWindow(EffectBox(), SW_SHOWNOACTIVATE); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(EffectBox())); }},
  };
  RunRows(table);
}

// The rows share the stored preset list, which is expected to start with one entry. Slot 1 is the
// working slot: several rows fill it, look for it as optBeautifyScene1 and have to leave it empty
// for the rows that count presets.
TEST_F(MessageTableTest, BeautyPanelRows) {
  // The beauty panel's flag clears: both flags set, the message clears its own (the first or the
  // second) and leaves the other.
  auto FlagClearRow = [&](const char* name, UINT id, bool first) {
    // Builds a row for one of the two flags. The check captures "first" by value because the row
    // is run long after this call has returned, when a reference to the parameter would dangle.
    return Row{.name = name,
               .id = id,
               .arrange =
                   [&](Row&) {
                     // Both flags start at 1 so that the check can tell a message that clears its
                     // own flag from one that clears both or none.
                     window_->GetBeautify()->SetStateFlagA(1);
                     window_->GetBeautify()->SetStateFlagB(1);
                   },
               .check =
                   [&, first](const Observed& b) {
                     // With "first" true, A must read 0 and B 1; with "first" false, A must read 1
                     // and B 0. A message that cleared both flags would fail one of the two lines
                     // in either case.
                     EXPECT_EQ(window_->GetBeautify()->GetStateFlagA(), first ? 0 : 1);
                     EXPECT_EQ(window_->GetBeautify()->GetStateFlagB(), first ? 1 : 0);
                     Unchanged(b);
                   },
               .restore =
                   [&] {
                     // The message leaves one of the flags at 1, so both are cleared here before
                     // the next row runs.
                     window_->GetBeautify()->SetStateFlagA(0);
                     window_->GetBeautify()->SetStateFlagB(0);
                   }};
  };

  const std::vector<Row> table = {
      // The beauty panel keeps two flags for the main window and shows neither: each message clears
      // its own flag and leaves the other, and nothing a user sees changes.
      FlagClearRow("UWM_BEAUTY_FLAG1_CLEAR", UWM_BEAUTY_FLAG1_CLEAR, true),
      FlagClearRow("UWM_BEAUTY_FLAG2_CLEAR", UWM_BEAUTY_FLAG2_CLEAR, false),
      {.name = "UWM_LOAD_BEAUTY_PRESET",
       .id = UWM_LOAD_BEAUTY_PRESET,
       .arrange =
           [&](Row&) {
             // A preset the settings list but the row does not show yet.
             BeautificationSceneSettings presets = StoredPresets();
             // Slot 1 is about to be overwritten, so it has to be free. An ASSERT inside a lambda
             // leaves the lambda and not the test, so the row's later steps may still run after a
             // failure here.
             ASSERT_EQ(presets.count, 1);
             // Copying the whole entry gives the new preset the scenePath of the existing one, so
             // it refers to a real preset; the name and the text alone are replaced.
             presets.sceneInfo[1] = presets.sceneInfo[0];
             std::wcscpy(presets.sceneInfo[1].sceneName, L"外来");
             std::wcscpy(presets.sceneInfo[1].sceneText, L"外来");
             presets.count = 2;
             // The list is changed in the settings and not in the row of buttons. The new text can
             // therefore reach optBeautifyScene1, the control for index 1, through the message
             // under test.
             CSettings::GetInstance()->SetBeautificationScene(&presets);
           },
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"optBeautifyScene1"), L"外来"); },
       .restore =
           [&] {
             // Taking the entry out of the settings is not enough, since the button is already on
             // the panel. The same message is sent once more to make the row reload the shortened
             // list.
             BeautificationSceneSettings presets = StoredPresets();
             presets.sceneInfo[1] = SceneInfo{};
             presets.count = 1;
             CSettings::GetInstance()->SetBeautificationScene(&presets);
             SendMessageW(Hwnd(), UWM_LOAD_BEAUTY_PRESET, 0, 0);
           }},
      {.name = "UWM_BEAUTY_TIP_CONFIRM",
       .id = UWM_BEAUTY_TIP_CONFIRM,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The preset is saved and the edit mode ends.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             // The disabled slider is a second sign that edit mode is over, beside the option that
             // is no longer selected.
             EXPECT_FALSE(driver_->IsEnabled(L"chinSlider"));
           }},
      {.name = "UWM_BEAUTY_TIP_ANSWER yes",
       .id = UWM_BEAUTY_TIP_ANSWER,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             // An import of a file named as the listed preset asks before replacing it.
             const std::string name = WideToUtf8(StoredPresets().sceneInfo[0].sceneName) + ".json";
             // The file's name equals that of the listed preset, which is what makes the import
             // ask. Its chin value of 11 is the mark the check looks for afterwards.
             temp_.Write(name, std::string(R"({"config":{"product":")") + EDITION_WORD +
                                   R"(","version":"1.0.0"},"face":{"chin":11},"skin":{"color_level":30}})");
             Win32FileDialogAnswer answer;
             answer.chosen = true;
             answer.folder = Utf8ToWide(temp_.path());
             answer.names = {Utf8ToWide(name)};
             // The scripted dialog answer has to be in place before the click, because the import
             // opens its file dialog while that click is handled.
             dialogs_.answers = {answer};
             ShowPanel(L"optBeautify");
             ASSERT_TRUE(driver_->Inject(L"importFileBtn", DUI_MSGTYPE_CLICK));
             Settle();
             // The question must really be up, otherwise the message would answer nothing.
             ASSERT_TRUE(Shown(Presets()->GetTipWnd()->GetHWND()));
             // The answer is sent by the row and not by a press in the tip, so the tip is put away
             // and the main window enabled by hand. Otherwise both would stay as they are for the
             // rows that follow.
             Hide(Presets()->GetTipWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           },
       .check =
           [&](const Observed&) {
             // The settings are read through the listed preset's own path. Finding 11 there shows
             // that the import replaced that preset and was not stored somewhere beside it.
             BeautificationSettings preset{};
             CSettings::GetInstance()->GetBeautificationSettings(&preset, StoredPresets().sceneInfo[0].scenePath);
             EXPECT_EQ(preset.chin, 11);
           }},
      {.name = "UWM_BEAUTY_PRESET_RENAME",
       .id = UWM_BEAUTY_PRESET_RENAME,
       .arrange = [&](Row&) { PresetInContext(); },
       .check =
           [&](const Observed&) {
             // The rename window, with the preset's text, in front of a disabled main window.
             EXPECT_TRUE(Shown(Presets()->GetRenameWnd()->GetHWND()));
             EXPECT_EQ(Presets()->GetRenameWnd()->GetText(), L"美化效果1");
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             Hide(Presets()->GetRenameWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_BEAUTY_PRESET_EXPORT",
       .id = UWM_BEAUTY_PRESET_EXPORT,
       .arrange =
           [&](Row&) {
             PresetInContext();
             Win32FileDialogAnswer answer;
             answer.chosen = true;
             answer.folder = Utf8ToWide(temp_.path());
             answer.names = {L"exported.json"};
             // The answer names the test's temporary folder, so the export lands where the check
             // looks for it and goes away with that folder.
             dialogs_.answers = {answer};
           },
       .check = [&](const Observed&) { EXPECT_TRUE(fs::exists(temp_ / "exported.json")); }},
      {.name = "UWM_BEAUTY_PRESET_DELETE",
       .id = UWM_BEAUTY_PRESET_DELETE,
       .arrange = [&](Row&) { PresetInContext(); },
       .check =
           [&](const Observed&) {
             // A deleted preset has to vanish from three places: the stored list, the disk and the
             // row of buttons. The count of 1 is the preset that was there from the start.
             EXPECT_EQ(StoredPresets().count, 1);
             EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
             EXPECT_EQ(Control(L"optBeautifyScene1"), nullptr);
           }},
      {.name = "UWM_BEAUTY_PRESET_RENAMED",
       .id = UWM_BEAUTY_PRESET_RENAMED,
       .arrange =
           [&](Row&) {
             PresetInContext();
             // The message carries no parameters, so the new name is taken from the rename
             // window's text, which has to be set before the message is sent.
             Presets()->GetRenameWnd()->SetText(L"改名");
           },
       .check =
           [&](const Observed&) {
             // The preset keeps its slot and changes its text. The two file checks belong
             // together: the new name exists and the old one is gone, so the file was renamed and
             // not copied.
             EXPECT_EQ(ControlText(L"optBeautifyScene1"), L"改名");
             EXPECT_TRUE(fs::exists(PresetFile(L"改名")));
             EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
           },
       .restore =
           [&] {
             // The preset goes again, as its menu's delete entry takes it.
             SendMessageW(Hwnd(), UWM_BEAUTY_PRESET_DELETE, 0, 0);
             Settle();
           }},
      {.name = "UWM_BEAUTY_SAVE_ANSWER no",
       .id = UWM_BEAUTY_SAVE_ANSWER,
       .quits = true,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The edit mode ends unsaved and the exit the question held back goes on.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             // The hidden preview shows that the exit really went ahead, which is also why this
             // row is marked as quitting and its restore step shows the preview again.
             EXPECT_FALSE(Shown(Preview()));
           },
       .restore = [&] { ::ShowWindow(Preview(), SW_SHOW); }},
      {.name = "UWM_BEAUTY_TIP_ANSWER2 yes",
       .id = UWM_BEAUTY_TIP_ANSWER2,
       .wParam = 1,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The changes are given up: edit mode ends.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             EXPECT_FALSE(driver_->IsEnabled(L"chinSlider"));
           }},
      {.name = "UWM_SHOW_BEAUTY_PAGE",
       .id = UWM_SHOW_BEAUTY_PAGE,
       .arrange = [&](Row&) { ShowPanel(L"optDevMgr"); },
       .check =
           [&](const Observed&) {
             // Page 1 goes with slider position 37 here; the device page's row expects page 0 with
             // position 12. The starting panel is the device manager, so all of these values have
             // to change.
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 1);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 37);
             EXPECT_TRUE(Selected(L"optBeautify"));
             EXPECT_FALSE(Selected(L"optDevMgr"));
             EXPECT_TRUE(Until([&] { return Presets()->IsVisible(); }));
           }},
  };
  RunRows(table);
}

// The two locals below carry state from a row's arrange step to its check, so they are declared
// ahead of the table whose lambdas refer to them.
TEST_F(MessageTableTest, DeviceTabRows) {
  RECT guidanceRect{};
  // Held outside the row because the listener has to live from the arrange step until the check
  // has read its messages; the restore step then ends it.
  std::unique_ptr<system_test::QueueDump> assistant;

  const std::vector<Row> table = {
      {.name = "UWM_RECORD_OPEN",
       .id = UWM_RECORD_OPEN,
       .arrange =
           [&](Row&) {
             ChooseSnapshot(L"btnOpenImagePath", UWM_RECORD_OPEN);
             // Choosing the snapshot may leave shell calls behind. Emptying the log here lets the
             // check insist on exactly one call, the one made by the message.
             shell_.calls.clear();
           },
       .check =
           [&](const Observed&) {
             // The file manager shows the snapshot's folder.
             ASSERT_EQ(shell_.calls.size(), 1u);
             // "explore" is the shell verb that opens a folder in the file manager, so the path
             // expected with it is the snapshot's parent folder and not the picture.
             EXPECT_EQ(shell_.calls[0].operation, L"explore");
             EXPECT_EQ(shell_.calls[0].file, Snapshot().parent_path().wstring());
           }},
      {.name = "UWM_RECORD_DELETE",
       .id = UWM_RECORD_DELETE,
       .arrange = [&](Row&) { ChooseSnapshot(L"btnDelImage", UWM_RECORD_DELETE); },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(fs::exists(Snapshot()));
             EXPECT_EQ(SnapshotTile(), nullptr);
           }},
      {.name = "UWM_GUIDANCE_RELOAD",
       .id = UWM_GUIDANCE_RELOAD,
       .arrange =
           [&](Row&) {
             // Guidance mode, its first source moved in the engine.
             SendMessageW(Hwnd(), UWM_GUIDANCE_MODE, 1, 0);
             // The mode switch has to be finished before the engine's rectangles are read, or the
             // list could still describe the former layout.
             Settle();
             // The first guidance source of the first page, in the order the layout lists them.
             std::vector<LayoutItem> items;
             Engine()->GetAllRects(&items);
             unsigned first = 0;
             // Zero stands for "none found yet", so the first background item wins. With a camera
             // item followed by backgrounds 5 and 8, "first" becomes 5, and the test for zero
             // keeps 8 from replacing it.
             for (const LayoutItem& item : items)
               if (!first && item.type == StreamTypeBackground) first = item.itemId;
             guidanceRect = RECT{20, 30, 220, 180};
             // This changes the engine's copy alone. The check later finds the same numbers in the
             // settings, which shows that the message stored them.
             ASSERT_TRUE(Engine()->SetRect(first, &guidanceRect));
           },
       .check =
           [&](const Observed&) {
             // The first page's sources are stored, the custom layout emptied, the plain layout back.
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             GuidanceLayout stored;
             CSettings::GetInstance()->GetGuidance(&stored);
             const GuidanceSource& first = stored.sources[0];
             EXPECT_EQ(Show(RECT{first.left, first.top, first.right, first.bottom}), Show(guidanceRect));
           },
       .restore =
           [&] {
             // Guidance mode is switched off whatever the check found, so a failed row does not
             // leave the next ones in the wrong layout.
             SendMessageW(Hwnd(), UWM_GUIDANCE_MODE, 0, 0);
             Settle();
           }},
      {.name = "UWM_BEGIN_AREA_CAPTURE",
       .id = UWM_BEGIN_AREA_CAPTURE,
       .check =
           [&](const Observed&) {
             // The veil over the screen on which the user picks the region.
             const HWND veil = window_->GetDevTab()->GetFrameWnd()->GetHWND();
             EXPECT_TRUE(Shown(veil));
             EXPECT_TRUE(Topmost(veil));
           },
       .restore =
           [&] {
             // A press picks the region under the pointer; the capture then ends unconfirmed, once
             // the area's report timer (which gives the main window back) has run out.
             SendMessageW(window_->GetDevTab()->GetFrameWnd()->GetHWND(), WM_LBUTTONDOWN_MSG, 0, 0);
             ASSERT_TRUE(Until([&] { return tap_.Reached(WM_TIMER, kTimerAreaReports); }));
             window_->GetDevTab()->EndAreaCapture();
           }},
      {.name = "UWM_SELBOX_SHOWN",
       .id = UWM_SELBOX_SHOWN,
       .wParam = 7,
       .lParam = 1,
       // The device tab looks for the element among rows that its guidance page keeps in another
       // list: nothing shows it.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHOW_DEVICE_PAGE",
       .id = UWM_SHOW_DEVICE_PAGE,
       .arrange = [&](Row&) { ShowPanel(L"optBeautify"); },
       .check =
           [&](const Observed&) {
             // The beauty panel is shown first, so page 0 and slider position 12 have to come from
             // the message.
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 12);
           }},
      {.name = "UWM_STREAMS_GUIDANCE_ALL_LAYOUT",
       .id = UWM_STREAMS_GUIDANCE_ALL_LAYOUT,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             // The whole output goes to the assistant as the guidance layout's first rectangle.
             std::vector<system_test::QueueDump::Message> sent;
             // The predicate assigns "sent" on every poll, so once the wait succeeds it holds the
             // batch that ended the wait.
             ASSERT_TRUE(Until([&] { return !(sent = Received(*assistant, MSG_PARTNER_GUIDANCE_LAYOUT)).empty(); }));
             // The size is checked before the copy so that memcpy cannot read past a short
             // payload. Copying into a local record also avoids reading the raw bytes through a
             // pointer that may not be aligned.
             ASSERT_EQ(sent[0].payload.size(), sizeof(GuidanceRectRecord));
             GuidanceRectRecord record;
             std::memcpy(&record, sent[0].payload.data(), sizeof(record));
             SIZE output{};
             // The expected width and height are asked of the engine, so the row holds for
             // whatever output size the test runs with.
             Engine()->GetOutputSize(&output);
             EXPECT_EQ(record.index, 0);
             EXPECT_EQ(record.w, output.cx);
             EXPECT_EQ(record.h, output.cy);
           },
       .restore = [&] { assistant.reset(); }},
  };
  RunRows(table);
}

TEST_F(MessageTableTest, EffectPanelsRows) {
  const std::vector<Row> table = {
      {.name = "UWM_HIDE_LIVE_EFFECT_BOARD",
       .id = UWM_HIDE_LIVE_EFFECT_BOARD,
       .arrange = [&](Row&) { ASSERT_TRUE(ShowBoard() && Shown(window_->GetLiveEffectBoard()->GetHWND())); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetLiveEffectBoard()->GetHWND())); }},
      {.name = "UWM_SUBTITLE_TEMPLATE_CHOSEN",
       .id = UWM_SUBTITLE_TEMPLATE_CHOSEN,
       .arrange = [&](Row&) { StoreSubtitleText(L"字幕"); },
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return SubtitlePlaying(); })); },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_COLOR_CHOSEN",
       .id = UWM_COLOR_CHOSEN,
       .arrange =
           [&](Row&) {
             // The stored record is read, changed in one field and written back, so the other
             // subtitle settings keep their values. The text is stored after it, before the
             // message starts the subtitle.
             SubtitleSettings record = StoredSubtitle();
             record.fontColor = 0x3366CC;
             CSettings::GetInstance()->SetSubtitle(&record);
             StoreSubtitleText(L"色");
           },
       .check =
           [&](const Observed&) {
             // The text colour's swatch shows the stored colour; the subtitle starts in it.
             DuiLib::CControlUI* swatch =
                 window_->GetPaintManager().FindSubControlByName(window_->GetSubtitleTab(), L"fontShowLabelUI");
             ASSERT_NE(swatch, nullptr);
             // The mask drops the top byte, which holds the alpha in the toolkit's colours:
             // 0xFF3366CC becomes 0x3366CC, the stored value.
             EXPECT_EQ(swatch->GetBkColor() & 0xFFFFFF, 0x3366CCu);
             EXPECT_TRUE(Until([&] { return SubtitlePlaying(); }));
           },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_STREAMS_AR_STATE 1",
       .id = UWM_STREAMS_AR_STATE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             BeautificationSettings record = StoredBeauty();
             std::wcscpy(record.virtualDressHeadwear, L"hat");
             CSettings::GetInstance()->SetBeautification(&record);
             // The recorder wraps the engine and takes its place as the panel's streams, so the
             // panel's calls can be counted. It is a fixture member because it has to outlive this
             // lambda.
             recorder_ = std::make_unique<EffectCallStreams>(Engine());
             window_->GetSpecialEffects()->SetStreams(recorder_.get());
           },
       .check =
           [&](const Observed&) {
             // The worn headwear comes off the face while the gift plays.
             ASSERT_EQ(recorder_->dressCalls.size(), 1u);
             // The second part of the recorded call is the headwear's name, and an empty name is
             // what takes it off. The record in the settings still says "hat" when the message
             // arrives, so the panel had something to remove.
             EXPECT_EQ(recorder_->dressCalls[0].second, L"");
           },
       .restore =
           [&] {
             // The order matters: the panel holds a plain pointer to the recorder, so it must be
             // given the engine back before the recorder is destroyed.
             window_->GetSpecialEffects()->SetStreams(Engine());
             recorder_.reset();
             BeautificationSettings record = StoredBeauty();
             record.virtualDressHeadwear[0] = L'\0';
             CSettings::GetInstance()->SetBeautification(&record);
           }},
  };
  RunRows(table);
}

}  // namespace message_table
