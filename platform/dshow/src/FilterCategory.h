// The instances of one filter category in the registry file (layout in dshow/FilterRegistry.h).
// Updates of a category's instance list hold a lock file beside the registry file, so concurrent
// registrations in several processes lose none. Any thread of any process.
#pragma once

#include <string>
#include <vector>

#include "dshow/FilterRegistry.h"
#include "dshow/strmif.h"

class FilterCategory {
 public:
  // Writes the instance's record and adds it to the list (once). E_INVALIDARG for an empty name or
  // one holding a line break; E_FAIL when the registry file cannot be written.
  static HRESULT Add(REFCLSID category, const std::wstring& instance, const std::wstring& friendlyName, REFCLSID filter,
                     const REGFILTER2& record);
  // Removes the record and the list entry; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when absent.
  static HRESULT Remove(REFCLSID category, const std::wstring& instance);
  static std::vector<DShowCategoryEntry> List(REFCLSID category);

 private:
  static std::string ListKey(REFCLSID category);
  static std::string InstanceKey(REFCLSID category, const std::string& instance);
  static std::vector<std::string> ReadList(const std::string& listKey);
  static std::string FilterData(const REGFILTER2& record);
};
