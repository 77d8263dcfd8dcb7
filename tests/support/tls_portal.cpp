/*
 * Puts the certificate's paths into the options before building the server; folder_ is declared
 * before cert_, so it exists first.
 */
#include "support/tls_portal.h"

namespace tickmere::test {

tls_portal::tls_portal(portal_sim::options o)
    : cert_(make_self_signed_certificate(folder_.path())) {
    if (!cert_) {
        return;
    }
    o.tls_cert_file = cert_->cert_file;
    o.tls_key_file = cert_->key_file;
    server_ = std::make_unique<portal_sim::server>(o);
    server_->start();
}

}  // namespace tickmere::test
