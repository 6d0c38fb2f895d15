#pragma once
// The components the service program plugs into the server.

#include "tarv/server/serve.hpp"

namespace tarv::core_main {

server::ServiceParts service_parts(providers::ExecutionEnvironment* environment);

}  // namespace tarv::core_main
