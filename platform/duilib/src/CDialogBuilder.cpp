/*
 * Builds a tree of controls from skin XML. Create loads a file and CreateFromText takes the markup
 * directly; both parse it with TinyXML and hand the root element to a SkinParser. Under a "Window"
 * root the window settings, fonts and class defaults go to the manager first, so they are in place
 * when the controls are built. An Include runs a nested builder one level deeper with the same
 * callback and manager, and its warnings are copied back. Trouble that ends a build goes to
 * m_error, while trouble with a single element goes to m_warnings and the build carries on.
 */
#include "duilib/CDialogBuilder.h"

#include <tinyxml.h>

#include <algorithm>
#include <cwctype>

#include "Render.h"
#include "duilib/CButtonUI.h"
#include "duilib/CComboUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/CEditUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/CListContainerElementUI.h"
#include "duilib/CListLabelElementUI.h"
#include "duilib/CListUI.h"
#include "duilib/CMenuElementUI.h"
#include "duilib/CMenuUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CProgressUI.h"
#include "duilib/CRichEditUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/CTextUI.h"
#include "duilib/CTileLayoutUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "log.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

namespace DuiLib {

using render::Narrow;
using render::Widen;

// Matches class names without regard to case and with or without the "UI" ending: "ButtonUI"
// becomes "buttonui", then "button". Null counts as an empty name and gives nullptr, as does a
// name not in the chain. The caller owns the new control.
CControlUI* CDialogBuilder::CreateKnownControl(LPCTSTR pstrClass) {
  std::wstring c = pstrClass ? pstrClass : L"";
  for (auto& ch : c) ch = static_cast<wchar_t>(towlower(ch));
  // The size test keeps a name that is just "ui" from shrinking to nothing.
  if (c.size() > 2 && c.compare(c.size() - 2, 2, L"ui") == 0) c.resize(c.size() - 2);
  if (c == L"control") return new CControlUI;
  if (c == L"container") return new CContainerUI;
  if (c == L"verticallayout") return new CVerticalLayoutUI;
  if (c == L"horizontallayout") return new CHorizontalLayoutUI;
  if (c == L"tilelayout") return new CTileLayoutUI;
  if (c == L"tablayout") return new CTabLayoutUI;
  if (c == L"label") return new CLabelUI;
  if (c == L"text") return new CTextUI;
  if (c == L"button") return new CButtonUI;
  if (c == L"option") return new COptionUI;
  if (c == L"edit") return new CEditUI;
  if (c == L"richedit") return new CRichEditUI;
  if (c == L"progress") return new CProgressUI;
  if (c == L"slider") return new CSliderUI;
  if (c == L"combo") return new CComboUI;
  if (c == L"list") return new CListUI;
  if (c == L"listlabelelement") return new CListLabelElementUI;
  if (c == L"listcontainerelement") return new CListContainerElementUI;
  if (c == L"menu") return new CMenuUI;
  if (c == L"menuelement") return new CMenuElementUI;
  return nullptr;
}

// State for one parse, living on the stack of the Create call that made it. It refers to the
// builder rather than copying it, so it must not outlive it. The callback and the manager may both
// be null.
struct SkinParser {
  CDialogBuilder& builder;
  std::string file;
  IDialogBuilderCallback* callback;
  CPaintManagerUI* manager;

  void Warn(const TiXmlElement* e, const std::string& what) {
    std::string text = file + ":" + std::to_string(e ? e->Row() : 0) + ": " + what;
    LOGW("%s", text.c_str());
    builder.m_warnings.push_back(text);
  }

  // Hands the window's attributes and its Font and Default children to the manager; without a
  // manager there is nothing to set. Names are compared exactly here, so "Size" draws a warning
  // although "size" works. Other child elements are passed over in silence because Parse goes
  // through the same children next.
  void ReadWindow(const TiXmlElement* w) {
    if (!manager) return;
    for (const TiXmlAttribute* a = w->FirstAttribute(); a; a = a->Next()) {
      std::string n = a->Name();
      std::wstring v = Widen(a->Value());
      if (n == "size") {
        SIZE s = render::ParseSize(v);
        manager->SetInitSize(s.cx, s.cy);
      } else if (n == "sizebox") {
        RECT r = render::ParseRect(v);
        manager->SetSizeBox(r);
      } else if (n == "caption") {
        RECT r = render::ParseRect(v);
        manager->SetCaptionRect(r);
      } else if (n == "roundcorner") {
        SIZE s = render::ParseSize(v);
        manager->SetRoundCorner(s.cx, s.cy);
      } else if (n == "mininfo") {
        SIZE s = render::ParseSize(v);
        manager->SetMinInfo(s.cx, s.cy);
      } else if (n == "layered" || n == "bktrans") {
        manager->SetLayered(render::ParseBool(v));
      } else if (n == "opacity") {
        // Out-of-range values are pinned before the cast to BYTE: "300" gives 255 and "-5" gives
        // 0, where a bare cast would wrap 300 to 44.
        manager->SetOpacity(static_cast<BYTE>(std::clamp(atoi(a->Value()), 0, 255)));
      } else {
        Warn(w, "unknown window attribute \"" + n + "\"");
      }
    }
    for (const TiXmlElement* e = w->FirstChildElement(); e; e = e->NextSiblingElement()) {
      std::string v = e->Value();
      if (v == "Font") {
        // TinyXML leaves these values alone when the attribute is missing or no number. A font
        // without an id thus keeps -1 and is appended by AddFont, while one with an id goes into
        // that very slot.
        int id = -1, size = 12;
        e->QueryIntAttribute("id", &id);
        e->QueryIntAttribute("size", &size);
        const char* name = e->Attribute("name");
        // Only the exact text "true" switches a flag on; "1" or "True" leaves it off.
        auto flag = [&](const char* k) {
          const char* s = e->Attribute(k);
          return s && std::string(s) == "true";
        };
        std::wstring face = Widen(name ? name : "sans");
        if (id >= 0)
          manager->SetFont(id, face.c_str(), size, flag("bold"), flag("underline"), flag("italic"));
        else
          manager->AddFont(face.c_str(), size, flag("bold"), flag("underline"), flag("italic"));
        // A default font is registered twice: in the numbered table above and as the manager's
        // fallback here.
        if (flag("default"))
          manager->SetDefaultFont(face.c_str(), size, flag("bold"), flag("underline"), flag("italic"));
      } else if (v == "Default") {
        const char* n = e->Attribute("name");
        const char* val = e->Attribute("value");
        if (n && val) manager->AddDefaultAttributeList(Widen(n).c_str(), Widen(val).c_str());
      }
    }
  }

  // Builds e's child elements into parent (a container) or returns the first as a root.
  CControlUI* Parse(const TiXmlElement* first, CControlUI* parent) {
    // With a parent, each control built is added to it and the first one is returned. Without a
    // parent, only the first control is kept, as the root.
    CControlUI* result = nullptr;
    for (const TiXmlElement* e = first; e; e = e->NextSiblingElement()) {
      std::string cls = e->Value();
      // These elements are data, not controls; without this skip they would be reported as unknown
      // classes.
      if (cls == "Font" || cls == "Default" || cls == "Image") continue;
      CControlUI* control = nullptr;
      if (cls == "Include") {
        const char* src = e->Attribute("source");
        // count="3" builds the file three times; zero or a negative count builds nothing and gives
        // no warning.
        int count = 1;
        e->QueryIntAttribute("count", &count);
        if (!src) {
          Warn(e, "Include without source");
          continue;
        }
        for (int i = 0; i < count; ++i) {
          CDialogBuilder sub;
          // Depth grows by one for each nested file, and anything past 16 is refused. This is what
          // ends the recursion when a file includes itself.
          sub.m_depth = builder.m_depth + 1;
          if (sub.m_depth > 16) {
            Warn(e, "Include nested too deep");
            break;
          }
          // Given a parent, the nested build adds its controls to it directly, and the pointer
          // returned here only tells success from failure. Given none, the first included root
          // becomes this parse's result.
          CControlUI* inc = sub.Create(Widen(src).c_str(), nullptr, callback, manager, parent);
          for (auto& w : sub.m_warnings) builder.m_warnings.push_back(w);
          if (!inc)
            Warn(e, "Include \"" + std::string(src) + "\" failed: " + sub.m_error);
          else if (!parent && !result)
            result = inc;
        }
        continue;
      }
      std::wstring wcls = Widen(cls);
      // Built-in names win; the callback is asked only about names CreateKnownControl does not
      // know, and it gets the name as written in the skin.
      control = CDialogBuilder::CreateKnownControl(wcls.c_str());
      if (!control && callback) control = callback->CreateControl(wcls.c_str());
      if (!control) {
        // Skipping the element here drops its whole subtree, since children are parsed further
        // down.
        Warn(e, "unknown control class \"" + cls + "\"");
        continue;
      }
      if (manager) {
        // Defaults for the class apply first, the element's own attributes after them.
        std::wstring key = control->GetClass();
        // Cuts the last two characters, so "ButtonUI" is looked up as "Button". Defaults stored
        // under that key win over those stored under the element name as written, and only one of
        // the two lists is applied.
        if (key.size() > 2) key.resize(key.size() - 2);
        if (LPCTSTR defaults = manager->GetDefaultAttributeList(key.c_str()))
          control->ApplyAttributeList(defaults);
        else if (LPCTSTR d2 = manager->GetDefaultAttributeList(wcls.c_str()))
          control->ApplyAttributeList(d2);
      }
      for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        if (!control->SetAttribute(Widen(a->Name()).c_str(), Widen(a->Value()).c_str()))
          Warn(e, "unknown attribute \"" + std::string(a->Name()) + "\" of \"" + cls + "\" (kept as custom)");
      }
      // Children are built and added before the control itself joins its parent, so a subtree is
      // complete when it is attached. The cast from void* holds only if GetInterface answers
      // "Container" with a CContainerUI pointer, which controls from the callback must respect
      // too.
      if (e->FirstChildElement()) {
        auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
        if (container)
          Parse(e->FirstChildElement(), container);
        else
          Warn(e, "\"" + cls + "\" holds no children; its elements are skipped");
      }
      // Add passes the control to the container. If the parent turns out to be no container,
      // nobody would own the control, so it is deleted and does not count as a result.
      if (parent) {
        auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
        if (container)
          container->Add(control);
        else
          delete control;
        if (container && !result) result = control;
      } else if (!result) {
        result = control;
      } else {
        Warn(e, "second root control skipped");
        delete control;
      }
    }
    return result;
  }
};

// Takes a file name, absolute if it starts with a slash and otherwise relative to the resource
// path. Failure returns null with the reason in m_error. m_warnings is not cleared, so several
// builds with one builder add up there.
CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  (void)type;
  m_error.clear();
  std::string name = Narrow(xml ? xml : L"");
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) {
    m_error = "no skin file named";
    LOGE("%s", m_error.c_str());
    return nullptr;
  }
  // Plain joining works because SetResourcePath ends a non-empty path with a slash: "skins/" and
  // "main.xml" give "skins/main.xml".
  std::string path = name[0] == '/' ? name : Narrow(CPaintManagerUI::GetResourcePath()) + name;
  std::string text;
  // The size limit is enforced while reading, so an oversized file never reaches the XML parser.
  // Any other failure is reported as a file that cannot be opened.
  const RegularFileRead read = ReadRegularFile(path, &text, file_limits::kMarkupFileBytes);
  if (read != RegularFileRead::kOk) {
    m_error = "skin file \"" + path + "\" " +
              (read == RegularFileRead::kTooLarge ? "refused: larger than a skin may be" : "cannot be opened");
    LOGE("%s", m_error.c_str());
    return nullptr;
  }
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error()) {
    m_error = name + ":" + std::to_string(doc.ErrorRow()) + ": " + doc.ErrorDesc();
    LOGE("skin %s", m_error.c_str());
    return nullptr;
  }
  SkinParser p{*this, name, pCallback, pManager};
  const TiXmlElement* root = doc.RootElement();
  if (!root) {
    m_error = name + ": empty skin";
    return nullptr;
  }
  CControlUI* result = nullptr;
  // A root other than "Window" is itself the first control, which lets an included file hold just
  // a fragment without window settings.
  if (std::string(root->Value()) == "Window") {
    p.ReadWindow(root);
    result = p.Parse(root->FirstChildElement(), pParent);
  } else {
    result = p.Parse(root, pParent);
  }
  if (!result) m_error = name + ": no control built";
  return result;
}

// Same steps as Create for markup already in memory. Null text is parsed as an empty string and
// ends in the error branch; messages use "<text>" where a file name would stand.
CControlUI* CDialogBuilder::CreateFromText(const char* utf8Xml, IDialogBuilderCallback* pCallback,
                                           CPaintManagerUI* pManager, CControlUI* pParent) {
  m_error.clear();
  TiXmlDocument doc;
  doc.Parse(utf8Xml ? utf8Xml : "", nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error() || !doc.RootElement()) {
    m_error = "<text>:" + std::to_string(doc.ErrorRow()) + ": " + (doc.Error() ? doc.ErrorDesc() : "empty");
    return nullptr;
  }
  SkinParser p{*this, "<text>", pCallback, pManager};
  const TiXmlElement* root = doc.RootElement();
  if (std::string(root->Value()) == "Window") {
    p.ReadWindow(root);
    return p.Parse(root->FirstChildElement(), pParent);
  }
  return p.Parse(root, pParent);
}

}  // namespace DuiLib
