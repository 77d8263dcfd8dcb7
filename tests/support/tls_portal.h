#pragma once
// The simulated portal over HTTPS with a throwaway self-signed certificate for 127.0.0.1, for the
// tests that check a certificate nobody trusts is refused.
#include <memory>
#include <optional>

#include "portal_sim/portal_sim.h"
#include "support/test_support.h"

namespace tickmere::test {

class tls_portal {
  public:
    // Makes the certificate in a temp folder of its own and starts the portal on it; when
    // openssl cannot make one, nothing is started and started() is false.
    explicit tls_portal(portal_sim::options o = {});
    tls_portal(const tls_portal&) = delete;
    tls_portal& operator=(const tls_portal&) = delete;

    bool started() const { return server_ != nullptr; }
    portal_sim::server& server() { return *server_; }
    const certificate& cert() const { return *cert_; }
    // Where the certificate and its key are.
    const temp_folder& folder() const { return folder_; }

  private:
    temp_folder folder_;
    std::optional<certificate> cert_;
    std::unique_ptr<portal_sim::server> server_;
};

}  // namespace tickmere::test
