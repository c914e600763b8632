// Certificate checks: a loopback HTTPS server with a certificate made for the test is refused
// until that certificate is the trusted authority, and then refused again for a host name the
// certificate does not name.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/web/WebRequest.h"

using engine::WebRequest;
using namespace std::chrono_literals;

namespace {

// Drives requests from the test's own thread, pumping about once a millisecond. After 15 seconds
// it gives up and returns false, so the caller's ASSERT_TRUE fails instead of the test hanging.
bool PumpUntilDone(const WebRequest& r) {
    auto end = std::chrono::steady_clock::now() + 15s;
    while (!r.IsDone() && std::chrono::steady_clock::now() < end) {
        WebRequest::PumpAll();
        std::this_thread::sleep_for(1ms);
    }
    return r.IsDone();
}

// Builds a P-256 key and a certificate signed with that same key, and owns both until destruction.
// Because issuer and subject are equal, the one certificate can serve as the server's identity and
// as the authority in the CA bundle.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago to an hour ahead, so small clock differences do not matter.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The extension code needs a context naming issuer and subject; here both are the same
        // certificate.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // The alternative name covers only the IP address, which is what makes "localhost" a
        // mismatch later. CA:TRUE lets the certificate act as an authority.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers every field and extension set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // Writes the certificate alone; the private key stays in memory.
    void WritePem(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

} // namespace

TEST(WebRequestTls, CertificatesAndHostNamesAreVerified) {
    SelfSigned identity;
    // The identity is declared before the server, so it outlives it.
    httplib::SSLServer server(identity.cert, identity.key);
    ASSERT_TRUE(server.is_valid());
    server.set_keep_alive_max_count(1);
    server.Get("/secret", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence the separate thread.
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);

    // The bundle path is a static setting shared by the whole process, so it is kept here and put
    // back at the end.
    const std::string saved = WebRequest::Settings::CaBundlePath;
    const std::string pem = (std::filesystem::temp_directory_path() / ("lobby_tls_" + std::to_string(::getpid()) + ".pem")).string();
    identity.WritePem(pem);

    // Not trusted: refused.
    auto untrusted = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/secret");
    ASSERT_TRUE(PumpUntilDone(*untrusted));
    EXPECT_NE(untrusted->Error(), "");
    // The message must mention the certificate, so a refusal for some other reason does not pass.
    EXPECT_NE(untrusted->Error().find("certificate"), std::string::npos) << untrusted->Error();
    EXPECT_TRUE(untrusted->Bytes().empty());

    // Trusted and naming this address: accepted.
    WebRequest::Settings::CaBundlePath = pem;
    auto trusted = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/secret");
    ASSERT_TRUE(PumpUntilDone(*trusted));
    EXPECT_EQ(trusted->Error(), "");
    EXPECT_EQ(trusted->Text(), "ok");

    // Trusted, but reached under a name the certificate does not carry: refused.
    auto wrongName = WebRequest::Get("https://localhost:" + std::to_string(port) + "/secret");
    ASSERT_TRUE(PumpUntilDone(*wrongName));
    EXPECT_NE(wrongName->Error(), "");
    EXPECT_NE(wrongName->Error().find("localhost"), std::string::npos) << wrongName->Error();
    // A failed connection could also name localhost in its message. Ruling that wording out shows
    // that the host name check refused the request.
    EXPECT_EQ(wrongName->Error().find("Failed to connect"), std::string::npos) << wrongName->Error();

    WebRequest::Settings::CaBundlePath = saved;
    std::filesystem::remove(pem);
    // stop() makes listen_after_bind return, which lets join() finish.
    server.stop();
    thread.join();
}
