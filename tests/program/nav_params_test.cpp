// Decoding the query of an intercepted navigation into its parameter list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav_params.h"

namespace {

// The bytes written, up to the first untouched one; the list never takes more
// than the URL's length plus two.
std::string Decoded(const std::string& url) {
  const char untouched = '\x7F';
  std::vector<char> params(url.size() + 3, untouched);
  DecodeNavParams(url.c_str(), params.data());
  EXPECT_EQ(params.back(), untouched) << "written past the room promised";
  return std::string(params.begin(), std::find(params.begin(), params.end(), untouched));
}

TEST(NavParams, DecodeTheQuery) {
  using namespace std::string_literals;
  const struct {
    const char* url;
    std::string list;
  } cases[] = {
      {"http://h/p", "\0\0"s},
      {"http://h/p?", "\0\0"s},
      {"http://h/p?a=1&b=x%41y+z", "a\0" "1\0" "b\0" "xAy z\0" "\0"s},
      {"?v=%00", "v\0%\0\0"s},                     // a NUL byte would end the list: a literal "%"
      {"?v=%G1", "v\0\x01\0\0"s},                  // a non-hex character counts as 0
      {"?v=100%", "v\0" "100%\0" "\0"s},           // "%" at the end is copied
      {"?v=%4", "v\0%4\0\0"s},                     // so is "%" with one character after it
      {"?v=%4&w=1", "v\0\x40w=1\0\0"s},            // two characters after "%" are always taken
      {"?flag", "flag\0\0\0"s},                    // a name without "=" has an empty value
      {"?a=1&&b=2", "a\0" "1\0" "&b\0" "2\0" "\0"s},  // "&" after "&" begins the next name
      {"?n&m=1", "n&m\0" "1\0" "\0"s},             // "&" does not end a name
      {"?a%20b=c%20d", "a%20b\0c d\0\0"s},         // names are not decoded
      {"?=x&a=1", "\0x\0a\0" "1\0" "\0"s},         // an empty name: the list looks empty from here
      {"?a=1?b=2#f", "a\0" "1?b=2#f\0" "\0"s},     // the first "?" begins the query; "#" is a character
      {"?a=&b", "a\0\0b\0\0\0"s},
      {"?u=%e2%82%AC", "u\0\xE2\x82\xAC\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Decoded(c.url), c.list);
  }
}

TEST(NavParams, FirstExactNameBeforeTheEmptyOne) {
  const std::string list = std::string("a\0" "1\0" "A\0" "2\0" "a\0" "3\0" "\0" "x\0" "b\0" "4\0" "\0", 21);
  const struct {
    const char* name;
    const char* value;  // null: not found
  } cases[] = {{"a", "1"}, {"A", "2"}, {"b", nullptr}, {"", nullptr}, {"x", nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const char* value = FindNavParam(list.c_str(), c.name);
    if (c.value)
      EXPECT_STREQ(value, c.value);
    else
      EXPECT_EQ(value, nullptr);
  }
  EXPECT_EQ(FindNavParam(nullptr, "a"), nullptr) << "nothing intercepted yet";
}

}  // namespace
