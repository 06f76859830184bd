// The pass-through operations: each sends the driver's JSON object to one
// path and prints whatever comes back to `out` (show_json).
#pragma once

#include "base/options.h"
#include "base/output_buffer.h"
#include "json/value.h"
#include "server/exchange.h"

namespace vestrimo::server {

void get_metadata(const Context& context, const json::Json& json, base::OutputBuffer& out);  // POST metadata
void add_revision(const Context& context, const json::Json& json, base::OutputBuffer& out);  // POST relabel
void get_report(const Context& context, const json::Json& json, base::OutputBuffer& out);    // POST report
void filter_actions(const Context& context, const json::Json& json, base::OutputBuffer& out);  // POST filters
void get_filters(const Context& context, const json::Json& json, base::OutputBuffer& out);     // GET filters
void debug_filters(const Context& context, const json::Json& json,
                   base::OutputBuffer& out);  // POST debug_filters
void get_refresh(const Context& context, const json::Json& json, base::OutputBuffer& out);   // GET refresh
void get_settings(const Context& context, const json::Json& json, base::OutputBuffer& out);  // GET settings

// Posts {"ids": [...]} (the --mark value split at every comma, pieces kept as
// texts) to mark and prints the reply, read as JSON whatever its type, in
// the printed JSON form.
void mark_ids(const base::Options& args, const Context& context, base::OutputBuffer& out);

}  // namespace vestrimo::server
