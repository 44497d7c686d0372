// URL form encoding as the account service reads it: a space is "+", letters,
// digits, "_", "." and "-" stay, every other byte is "%" and two upper-case hex
// digits. Pure functions, any thread.
#pragma once

#include <string>

std::string php_url_encode(const std::string& text);
// "+" becomes a space and "%" with two hex digits (either case) the byte they
// spell; everything else, a stray or cut-short "%" included, is copied.
std::string php_url_decode(const std::string& text);
