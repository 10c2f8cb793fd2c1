// The stand-in SDKs' own log: every callback they raise, one line each, in the file the caller named
// for the SDK's log (a folder named instead gets "standin.log" inside), so a test reads what another
// process's SDK raised.
#pragma once

#include <string>

namespace roomwire {

// Appends `line` and a newline; an empty path writes nothing. Any thread.
void AppendSdkLog(const std::string& path, const std::string& line);

}  // namespace roomwire
