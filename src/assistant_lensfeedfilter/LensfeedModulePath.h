// The full path of the filter module (260 wide characters at most), recorded when the module is
// loaded and, failing that, looked up in the registry by the producer start. Any thread.
#pragma once

#include <string>

void LensfeedSetModulePath(const std::wstring& path);
std::wstring LensfeedGetModulePath();
// The module's folder, `up` more folders up ("" when the path has too few).
std::wstring LensfeedModuleFolder(int up);
