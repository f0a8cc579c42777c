// Names on disk for the -k option: the file system takes UTF-8 names, entry
// names are EUC-KR. Both return false when the name does not convert.
#pragma once

#include <string>

bool nativeNameFromEucKr(const std::string& eucKr, std::string& native);
bool eucKrFromNativeName(const std::string& native, std::string& eucKr);
