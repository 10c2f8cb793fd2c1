// The row of the colour filter and colour style pages: a thumbnail option, the shown name and a
// strength line (minus, slider, plus, value label). Names end in the row index.
//
// Threads: the UI thread.
#pragma once

#include <string>

#include "duilib/CContainerUI.h"

struct ColourRowLook {
  const wchar_t* option;  // name prefixes
  const wchar_t* minus;
  const wchar_t* slider;
  const wchar_t* plus;
  const wchar_t* value;
  int rowHeight;
  const wchar_t* optionAttributes;  // size and padding of the thumbnail option
  int titleWidth;
  int sliderWidth;
  int startValue;
};

void AddColourRow(DuiLib::CContainerUI* list, const ColourRowLook& look, int index, const std::wstring& showName,
                  const std::wstring& thumbnail);
