#include "effects/ColourRows.h"

#include "duilib/CButtonUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "effects/EffectPageTools.h"

using namespace DuiLib;

namespace {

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
  if (!list) return;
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
  column->ApplyAttributeList(L"padding=\"5,0,0,0\" enabled=\"true\" width=\"240\" height=\"80\"");
  auto* title = new CLabelUI;
  title->ApplyAttributeList(
      (L"enabled=\"true\" width=\"" + DecimalText(look.titleWidth) + L"\" height=\"35\" align=\"center\"").c_str());
  title->SetText(showName.c_str());
  title->SetFont(1);
  title->SetTextColor(0xFF626160);
  title->SetVisible(true);
  column->Add(title);

  auto* line = new CHorizontalLayoutUI;
  line->ApplyAttributeList(L"enabled=\"true\" width=\"240\" height=\"30\"");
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
  slider->SetValue(look.startValue);
  CButtonUI* plus = StepButton((look.plus + n).c_str(), L"img/btn_add_normal.png", L"img/btn_add_disabled.png");
  auto* value = new CLabelUI;
  value->ApplyAttributeList(L"padding=\"4,0,0,0\" enabled=\"true\" width=\"18\" height=\"13\" align=\"center\"");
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
