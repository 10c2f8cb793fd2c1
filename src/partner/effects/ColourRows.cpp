/*
 * Builds one row of controls and appends it to the caller's list: the thumbnail option at the
 * left, then a column with the title above the strength line. Texts are measured first, because
 * the widths of the value label, the line and the column are derived from them. The row joins the
 * list last, once its children are in place. No pointer is handed back, so later code has to find
 * the controls by their names.
 */
#include "effects/ColourRows.h"

#include <algorithm>

#include "duilib/CButtonUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CRenderEngine.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "effects/EffectPageTools.h"

using namespace DuiLib;

namespace {

// The sizes the row's texts take here. The title and the value label were sized for the fonts of
// the platform the rows were drawn for (the value label 18 x 13 for up to "100"); here each is as
// large as its text needs in the page's font 1, with room for the other faces the font setting
// offers, and the strength line grows by what its value label took.
constexpr int kFaceRoom = 3;
// kStepWidth is a step button's left padding plus its width. The two paddings repeat the left
// paddings in the attribute lists of the slider and the value label, so both places must change
// together.
constexpr int kLineWidth = 240, kStepWidth = 2 + 13, kSliderPadding = 2, kValuePadding = 4;

// Without a manager there is no font to measure with; the zero size lets the std::max calls in
// AddColourRow fall back to their minimum sizes.
SIZE TextSize(CPaintManagerUI* manager, const std::wstring& text) {
  return manager ? CRenderEngine::GetTextSize(manager, text.c_str(), 1) : SIZE{0, 0};
}

// Normal and hot share one picture, so only the disabled state looks different. The button belongs
// to no container until the caller adds it.
CButtonUI* StepButton(const wchar_t* name, const wchar_t* normal, const wchar_t* disabled) {
  auto* button = new CButtonUI;
  button->ApplyAttributeList(
      L"padding=\"2,0,0,0\" enabled=\"true\" width=\"13\" height=\"13\" textcolor=\"#FF777777\" "
      L"disabledtextcolor=\"#FFC7C7C7\" align=\"center\"");
  button->SetNormalImage(normal);
  button->SetHotImage(normal);
  button->SetDisabledImage(disabled);
  button->SetName(name);
  button->SetVisible(true);
  return button;
}

}  // namespace

void AddColourRow(CContainerUI* list, const ColourRowLook& look, int index, const std::wstring& showName,
                  const std::wstring& thumbnail) {
  // Checked before anything is created, so a null list leaves no controls behind.
  if (!list) return;
  CPaintManagerUI* manager = list->GetManager();
  const SIZE valueText = TextSize(manager, L"100");
  // Sized for the slider's maximum, so the label need not grow as the value changes: a text 20
  // wide gives 23, one 12 wide gives the minimum 18.
  const int valueWidth = std::max<int>(18, valueText.cx + kFaceRoom);
  const int valueHeight = std::max<int>(13, valueText.cy);
  const int titleWidth = std::max<int>(look.titleWidth, TextSize(manager, showName).cx + kFaceRoom);
  // With a slider of 180 and a value label of 23 the parts need 30 + 2 + 180 + 4 + 23 = 239, so
  // the line stays at 240; a label of 30 makes it 246.
  const int lineWidth =
      std::max(kLineWidth, 2 * kStepWidth + kSliderPadding + look.sliderWidth + kValuePadding + valueWidth);
  const std::wstring n = DecimalText(index);
  auto* row = new CHorizontalLayoutUI;
  row->ApplyAttributeList((L"enabled=\"true\" width=\"320\" height=\"" + DecimalText(look.rowHeight) + L"\"").c_str());
  auto* option = new COptionUI;
  option->ApplyAttributeList(look.optionAttributes);
  option->SetNormalImage(L"img/round_corner_cover.png");
  option->SetSelectedImage(L"img/round_corner_cover_border.png");
  option->SetName((look.option + n).c_str());
  option->SetBkImage(thumbnail.c_str());
  option->SetVisible(true);
  row->Add(option);

  auto* column = new CVerticalLayoutUI;
  column->ApplyAttributeList(L"padding=\"5,0,0,0\" enabled=\"true\" height=\"80\"");
  column->SetFixedWidth(lineWidth);
  auto* title = new CLabelUI;
  title->ApplyAttributeList(L"enabled=\"true\" height=\"35\" align=\"center\"");
  title->SetFixedWidth(titleWidth);
  title->SetText(showName.c_str());
  title->SetFont(1);
  title->SetTextColor(0xFF626160);
  title->SetVisible(true);
  column->Add(title);

  auto* line = new CHorizontalLayoutUI;
  line->ApplyAttributeList(L"enabled=\"true\" height=\"30\"");
  line->SetFixedWidth(lineWidth);
  CButtonUI* minus = StepButton((look.minus + n).c_str(), L"img/btn_minus_normal.png", L"img/btn_minus_disabled.png");
  auto* slider = new CSliderUI;
  slider->ApplyAttributeList((L"padding=\"2,0,0,0\" enabled=\"true\" width=\"" + DecimalText(look.sliderWidth) +
                              L"\" height=\"13\" textcolor=\"#FF000000\" disabledtextcolor=\"#FFA7A6AA\" "
                              L"align=\"center\" min=\"0\" max=\"100\" thumbimage=\"img/slider_slim_thumb.png\" "
                              L"thumbsize=\"10,10\"")
                                 .c_str());
  slider->SetBkImage(L"file='img/slider_subtitle_foreimage.png' dest='0,4,280,7'");
  slider->SetForeImage(L"file = 'img/slider_subtitle_value.png' dest='0,4,280,7'");
  slider->SetName((look.slider + n).c_str());
  slider->SetVisible(true);
  slider->SetEnabled(true);
  // The attribute list has already set the range 0 to 100. The value label gets the same start
  // value separately below.
  slider->SetValue(look.startValue);
  CButtonUI* plus = StepButton((look.plus + n).c_str(), L"img/btn_add_normal.png", L"img/btn_add_disabled.png");
  auto* value = new CLabelUI;
  value->ApplyAttributeList(L"padding=\"4,0,0,0\" enabled=\"true\" align=\"center\"");
  value->SetFixedWidth(valueWidth);
  value->SetFixedHeight(valueHeight);
  value->SetName((look.value + n).c_str());
  value->SetText(DecimalText(look.startValue).c_str());
  value->SetFont(1);
  value->SetTextColor(0xFF626160);
  value->SetVisible(true);
  line->Add(minus);
  line->Add(slider);
  line->Add(plus);
  line->Add(value);
  column->Add(line);
  row->Add(column);
  list->Add(row);
}
