// Little-endian pieces of packets, joined with +.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

std::vector<uint8_t> Bytes(std::initializer_list<int> values);
std::vector<uint8_t> Long(int32_t value);
std::vector<uint8_t> Short(int16_t value);
std::vector<uint8_t> Float(float value);
// The text and its terminating zero.
std::vector<uint8_t> Text(const std::string& text);
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b);
