/*
 * Fills a ClientSettings by looking each setting's row up, trying `given` under the row's variable
 * name, and leaving the rest to settings::valueOf.
 */
#include "platform/hub/client/hubclientsettings.h"

#include "platform/settings/settings.h"

namespace hub
{

ClientSettings clientSettings(const std::map<std::string, std::string> &given)
{
    const auto value = [&given](settings::Id id) {
        const settings::Setting &row = settings::setting(id);
        const auto found = given.find(row.variable);
        // A variable missing from `given` is passed as empty text, just like one given empty.
        return settings::valueOf(row, found != given.end() ? found->second : std::string());
    };
    ClientSettings client;
    client.certificate = value(settings::Id::kTlsCert);
    client.key = value(settings::Id::kTlsKey);
    client.ca = value(settings::Id::kTlsCa);
    client.connectTimeout = value(settings::Id::kHubConnectTimeout);
    client.requestTimeout = value(settings::Id::kHubTimeout);
    return client;
}

} // namespace hub
