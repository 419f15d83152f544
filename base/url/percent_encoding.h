#pragma once
// Percent-encoding ("%2F") of bytes by the sets URLs use, and decoding back to bytes.

#include <string>
#include <string_view>

namespace velpra::url {

// Which bytes get encoded. Each set holds the one before it plus the bytes named; every set
// holds the C0 controls and all bytes from 0x7F up, so UTF-8 text comes out as ASCII.
enum class PercentEncodeSet {
  C0Control,       // controls and non-ASCII only
  Fragment,        // + space " < > `
  Query,           // C0Control + space " # < >
  SpecialQuery,    // Query + '   (queries of http, https, ws, wss, ftp, file)
  Path,            // Query + ? ^ ` { }
  Userinfo,        // Path + / : ; = @ [ \ ] |
  Component,       // Userinfo + $ % & + ,
  FormUrlencoded,  // Component + ! ' ( ) ~
};

// The bytes with each one in `set` written as '%' and two upper-case hex digits.
// Bytes are taken as they stand; nothing is checked for being UTF-8.
std::string percent_encode(std::string_view bytes, PercentEncodeSet set);

// The bytes with each '%' followed by two hex digits replaced by the byte they name; any
// other '%' stays as it is. The result may not be UTF-8.
std::string percent_decode(std::string_view text);

// `percent_decode` read as UTF-8 text: each ill-formed sequence in the decoded bytes becomes
// U+FFFD.
std::string percent_decode_utf8(std::string_view text);

}  // namespace velpra::url
