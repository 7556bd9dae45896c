/*
 * Answers path queries by running the table's machine checks.
 */
#include "paths.h"

namespace scheme {

bool have_path(path p) {
    for (const detail::path_entry& e : detail::table)
        if (e.id == p) return e.have();
    // This build has no entry for p.
    return false;
}

path fastest_path() { return detail::fastest().id; }

}  // namespace scheme
