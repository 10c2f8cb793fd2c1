// Builds a control tree from a skin file (XML) of the resource folder. UI thread only.
//
// Skin syntax: the root element "Window" (attributes size="w,h", caption, sizebox, roundcorner,
// mininfo, layered, opacity) holds "Font" (id, name, size, bold, underline, italic), "Default"
// (name = control class, value = attribute list) and one root control. Control elements are named
// after their class without "UI" ("Button", "VerticalLayout" ...). "Include source='x.xml'" builds
// another file in place. Unknown element classes go to the callback; unknown classes and attributes
// are reported (file and line) and skipped or kept as custom attributes.
#pragma once

#include <vector>

#include "duilib/CControlUI.h"

namespace DuiLib {

class CPaintManagerUI;

class DUILIB_API CDialogBuilder {
 public:
  // pstrType is kept for the callers' form (resource types are not used: files only).
  CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // Builds from XML text instead of a file (file name for reports: "<text>").
  CControlUI* CreateFromText(const char* utf8Xml, IDialogBuilderCallback* pCallback = nullptr,
                             CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // What the last build reported: "file:line: message" texts.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }
  // The reason the last build returned null ("" after a success).
  const std::string& GetLastError() const { return m_error; }

  // A control of a class the toolkit knows ("Button" or "ButtonUI", any case), or null.
  static CControlUI* CreateKnownControl(LPCTSTR pstrClass);

 private:
  std::vector<std::string> m_warnings;
  std::string m_error;
  int m_depth = 0;
  friend struct SkinParser;
};

}  // namespace DuiLib
