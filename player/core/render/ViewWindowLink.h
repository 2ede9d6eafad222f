// ViewWindowLink: what the player's window offers content through its view
// client besides drawing, starting with the input method. The classic IME
// object asks it.
//
// This host has no input method service: the front ends are headless or one
// SDL window whose text arrives already composed. So the link answers every
// input-method request false and the conversion mode "UNKNOWN", whatever the
// view client is; a host with an input method gives the client's own
// answers here.
#pragma once

#include <cstdint>

namespace coreplayer {
class StageViewClient;
}

class ViewWindowLink {
public:
    explicit ViewWindowLink(coreplayer::StageViewClient* client) : m_client(client) {}

    coreplayer::StageViewClient* viewClient() const { return m_client; }

    bool imeIsEnabled() const { return false; }
    bool imeSetEnabled(bool enabled)
    {
        (void)enabled;
        return false;
    }
    const char* imeGetConversionMode() const { return "UNKNOWN"; }
    bool imeSetConversionMode(const char* mode)
    {
        (void)mode;
        return false;
    }
    bool imeSetCompositionString(const char* text)
    {
        (void)text;
        return false;
    }
    bool imeDoConversion() { return false; }

private:
    coreplayer::StageViewClient* m_client;
};
