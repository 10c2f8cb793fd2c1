// The legacy scenes XML file of earlier versions, which kept the guidance (co-host) layout:
//   <root><head><version>…</version></head>
//         <Scenes><scene name="…"><item show left top right bottom><src id type name/></item>…</scene>…</Scenes>
//   </root>
// Read once, at the first start, into the settings store's guidance record; never written.
//
// Threads: any thread; the layout belongs to the caller.
#pragma once

#include <string>
#include <string_view>

#include "core/GuidanceLayout.h"

// Reads the file at `path` (UTF-8) into `layout`: each of the first ten scenes starts the layout
// afresh (name, head field and count), and its first three items of source type 19 fill the
// sources; sources from count on keep what they held. The text of head/version, when present, goes
// to *versionText. False when the file cannot be loaded or parsed or has no root element (the
// layout is then unchanged).
bool ReadLegacyScenesXml(const std::string& path, GuidanceLayout* layout, std::string* versionText);
// The same for the file's text; nothing past the end of text is read.
bool ReadLegacyScenesText(std::string_view text, GuidanceLayout* layout, std::string* versionText);
