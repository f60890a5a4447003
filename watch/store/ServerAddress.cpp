// SPDX-License-Identifier: Apache-2.0
#include "watch/store/ServerAddress.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

#include "reflyze/error.h"

namespace reflyze::watch {
namespace {

// Where it begins behind its scheme; 0 without one.
std::size_t BehindScheme(const std::string& address) {
  const std::size_t scheme = address.find("://");
  return scheme == std::string::npos ? 0 : scheme + 3;
}

// Who logs in stands before the only "@", and that before all else. Readers that split an address elsewhere
// would tell half a password as a host.
bool HasOneReading(const std::string& address) {
  const std::size_t first = address.find_first_of("@/?", BehindScheme(address));
  const std::size_t last = address.rfind('@');
  return last == std::string::npos || last == first;
}

// Whether the server's library takes it. What that says of one that it does not take has the password in it.
bool IsTaken(const std::string& address) {
  const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> read(
      PQconninfoParse(WithPatience(address).c_str(), nullptr), &PQconninfoFree);
  return read != nullptr;
}

}  // namespace

bool IsServer(const std::string& store) {
  return store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0;
}

void ExpectStore(const std::string& store) {
  const auto refuse = [&](const char* why) { throw Error(ErrorKind::kUsage, ShownStore(store), why); };
  if (IsServer(store)) {
    if (!HasOneReading(store))
      refuse("the address is written with %40, %2F and %3F for each @, / and ? in a name or password");
    if (!IsTaken(store))
      refuse("is no address such as postgresql://USER:PASSWORD@HOST:PORT/DATABASE, with %25 for a %");
  } else if (BehindScheme(store) != 0) {
    refuse("is no store: those are files and postgresql://...");
  } else if (store.find_first_of("\" \t\n") != std::string::npos) {
    // The name is one of a list of words to the library.
    refuse("the name of a store holds no blank and no quotation mark");
  }
}

std::string ShownAddress(const std::string& address) {
  const std::size_t begin = BehindScheme(address), at = address.rfind('@');
  if (!HasOneReading(address) && begin != 0) return address.substr(0, begin) + "...";
  const std::size_t shown = at == std::string::npos ? begin : at + 1;
  return address.substr(0, begin) + address.substr(shown, address.find('?', shown) - shown);
}

std::string ShownStore(const std::string& store) {
  if (BehindScheme(store) != 0) return ShownAddress(store);
  return store.substr(0, store.find_first_of(" \t\n"));  // settings such as "host=... password=..."
}

std::string WithPatience(std::string address) {
  const std::string given = "&" + address.substr(std::min(address.find('?'), address.size() - 1) + 1);
  for (const char* setting : {"connect_timeout=10", "tcp_user_timeout=30000", "keepalives_idle=30"}) {
    const std::string text = setting;
    if (given.find("&" + text.substr(0, text.find('=') + 1)) != std::string::npos) continue;
    if (address.back() != '?') address += address.find('?') == std::string::npos ? '?' : '&';
    address += text;
  }
  return address;
}

}  // namespace reflyze::watch
