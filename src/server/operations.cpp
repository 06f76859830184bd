// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/operations.h"

namespace vestrimo::server {
void get_metadata(const Context&, const Json&) { fail("not built yet"); }
void add_revision(const Context&, const Json&) { fail("not built yet"); }
void get_report(const Context&, const Json&) { fail("not built yet"); }
void filter_actions(const Context&, const Json&) { fail("not built yet"); }
void get_filters(const Context&, const Json&) { fail("not built yet"); }
void debug_filters(const Context&, const Json&) { fail("not built yet"); }
void get_refresh(const Context&, const Json&) { fail("not built yet"); }
void get_settings(const Context&, const Json&) { fail("not built yet"); }
void mark_ids(const cli::Options&, const Context&) { fail("not built yet"); }
}
