#pragma once
// What a paired phone may ask of the service: the allow-list of methods
// (`Caller::refuses`, admission.hpp) and the checks of the parameters of
// the two methods a phone may call only in a restricted form. Together
// they keep a phone from running a program of its choosing or reading
// outside the folders the user works in: launcher definitions, free
// executables, external editors and the editor preference are out of its
// reach. A local caller passes both checks.

#include <string_view>

#include "rpc/admission.hpp"
#include "tarv/json/value.hpp"
#include "tarv/server/error.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::server {

// Nothing, or the refusal whose text the connection answers:
// "path_outside_workspace" for "files.list" outside a session folder,
// "remote_open_not_allowed" for a "session.open" that is not a configured
// launcher started in a session folder. A store error counts as a refusal.
Result<void> check_remote_params(const Caller& caller, repository::Repository& repo,
                                 std::string_view method, const json::Value& params);

}  // namespace tarv::server
