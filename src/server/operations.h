// The pass-through operations: each sends the driver's JSON object to one
// path and prints whatever comes back.
#pragma once

#include "base/options.h"
#include "server/exchange.h"
#include "json/value.h"

namespace vestrimo::server {

void get_metadata(const Context& context, const json::Json& json);    // POST metadata
void add_revision(const Context& context, const json::Json& json);    // POST relabel
void get_report(const Context& context, const json::Json& json);      // POST report
void filter_actions(const Context& context, const json::Json& json);  // POST filters
void get_filters(const Context& context, const json::Json& json);     // GET filters
void debug_filters(const Context& context, const json::Json& json);   // POST debug_filters
void get_refresh(const Context& context, const json::Json& json);     // GET refresh
void get_settings(const Context& context, const json::Json& json);    // GET settings

// Posts {"ids": [...]} (the --mark value split at every comma, pieces kept as
// texts) to mark and prints the reply.
void mark_ids(const base::Options& args, const Context& context);

}  // namespace vestrimo::server
