// Decoding the query of an intercepted navigation into its parameter list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nav_params.h"

namespace {

// Lists are written with "|" for each NUL byte.
std::string Nuls(std::string list) {
  std::ranges::replace(list, '|', '\0');
  return list;
}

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
  const struct {
    const char* url;
    const char* list;
  } cases[] = {
      {"http://h/p", "||"},
      {"http://h/p?", "||"},
      {"http://h/p?a=1&b=x%41y+z", "a|1|b|xAy z||"},
      {"?v=%00", "v|%||"},           // a NUL byte would end the list: a literal "%"
      {"?v=%G1", "v|\x01||"},        // a character that is not hexadecimal counts as 0
      {"?v=100%", "v|100%||"},       // "%" at the end is copied
      {"?v=%4", "v|%4||"},           // so is "%" with one character after it
      {"?v=%4&w=1", "v|\x40w=1||"},  // two characters after "%" are always taken
      {"?flag", "flag|||"},          // a name without "=" has an empty value
      {"?a=1&&b=2", "a|1|&b|2||"},   // "&" after "&" begins the next name
      {"?n&m=1", "n&m|1||"},         // "&" does not end a name
      {"?a%20b=c%20d", "a%20b|c d||"},  // names are not decoded
      {"?=x&a=1", "|x|a|1||"},          // an empty name: the list looks empty from here
      {"?a=1?b=2#f", "a|1?b=2#f||"},    // the first "?" begins the query; "#" is a character
      {"?a=&b", "a||b|||"},
      {"?u=%e2%82%AC", "u|\xE2\x82\xAC||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Decoded(c.url), Nuls(c.list));
  }
}

TEST(NavParams, FirstExactNameBeforeTheEmptyOne) {
  const std::string list = Nuls("a|1|A|2|a|3||x|b|4||");
  const struct {
    const char* name;
    const char* value;  // null: not found
  } cases[] = {{"a", "1"}, {"A", "2"}, {"b", nullptr}, {"", nullptr}, {"x", nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const char* value = FindNavParam(list.c_str(), c.name);
    if (c.value) {
      EXPECT_STREQ(value, c.value);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  EXPECT_EQ(FindNavParam(nullptr, "a"), nullptr) << "nothing intercepted yet";
}

}  // namespace
