#include "publish/probe.h"

#include "publish/upload_check.h"
#include "publish/upload_plan.h"
#include "publish/upload_result.h"

namespace publish {

ProbeOutcome RunProbe(platform::Transfer& transfer, const UploadSettings& settings, const UserEnvironment& env,
                      platform::SecretStore* keyring, const std::string& password,
                      const std::atomic<bool>& abandon) {
    ProbeOutcome outcome;
    CheckedUpload checked = CheckUpload(settings, env.names);
    if (!checked.ok) {
        outcome.text = checked.error;
        return outcome;
    }
    const Destination& d = checked.destination;
    Credentials credentials = ResolveCredentials(d, settings, env, keyring);
    if (!password.empty() && d.scheme != Scheme::S3) {
        if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            outcome.text = "The password holds a line break; type it again.";
            return outcome;
        }
        credentials.security.password = password;
        credentials.security.useNetrc = false;
    }
    if (!credentials.ok) {
        outcome.text = credentials.error;
        return outcome;
    }
    std::vector<platform::TransferRequest> plan = PlanProbe(d, checked.endpoint, credentials);
    for (size_t i = 0; i < plan.size(); ++i) {
        platform::TransferResult done = transfer.Perform(plan[i], abandon);
        if (!done.ok) {
            bool removing = i + 1 == plan.size();
            outcome.text = (removing ? "The test file reached " + d.address + " but could not be removed: "
                                     : "The test upload to " + d.address + " failed: ") +
                           FailureText(d, done);
            return outcome;
        }
    }
    outcome.ok = true;
    outcome.text = "A test file was uploaded to " + d.address + " and removed again: uploads work.";
    return outcome;
}

}  // namespace publish
