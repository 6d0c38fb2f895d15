#pragma once
// The paired-phone arms of the services dispatcher: pairing offers and
// answers, the list of paired phones, revocation and the test push. Every
// other method goes on to the dispatcher it wraps.

#include <memory>

#include "tarv/server/services.hpp"

namespace tarv::server {

std::shared_ptr<ServicesDispatcher> with_phone_methods(std::shared_ptr<ServicesDispatcher> next,
                                                       std::shared_ptr<phone::Remote> remote);

}  // namespace tarv::server
