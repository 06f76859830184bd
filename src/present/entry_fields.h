// The members of a query entry as the printers read them. A member that is
// missing or of the wrong shape where one is needed is an unexpected failure
// that names it.
#pragma once

#include <string>
#include <string_view>

#include "server/json.h"

namespace vestrimo::present {

// The entry's object; fails when the entry is no object.
const server::JsonObject& entry_object(const server::Json& entry);
server::JsonObject& entry_object(server::Json& entry);

// The text member `key`; fails when it is missing or no text.
const std::string& text_member(const server::JsonObject& entry, std::string_view key);

// The "ts" member; fails when it is missing.
const server::Json& ts_member(const server::JsonObject& entry);

// The decimal digits of the "pid" member: "0" when it is missing or null;
// fails when it is no integer.
std::string pid_digits(const server::JsonObject& entry);

}  // namespace vestrimo::present
