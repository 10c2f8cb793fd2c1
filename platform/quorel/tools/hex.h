// Hexadecimal text of payload bytes, for the queue tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Two digits per byte, either case; false for an odd length or another character.
bool HexDecode(const std::string& text, std::vector<uint8_t>* bytes);
std::string HexEncode(const uint8_t* bytes, size_t count);
