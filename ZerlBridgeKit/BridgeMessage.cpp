/*
 * Keeps each site's web domains in one constant table and decides from it whether a URL belongs to
 * a site, checking scheme, credentials, port and host in that order. Gives a message's id and site
 * by visiting whichever kind its variant holds.
 */
#include "ZerlBridgeKit/BridgeMessage.h"

#include "Platform/Text.h"

namespace BridgeSites {
namespace {

// One table row: names has room for two domains, but only the first count of them are used, so a
// one-domain site leaves the second slot empty.
struct SiteDomains {
  BridgeSite site;
  std::array<std::string_view, 2> names;
  std::size_t count;
};

// The services' public web domains: the one place they are written down.
constexpr std::array siteDomains{
    SiteDomains{BridgeSite::x, {"x.com", "twitter.com"}, 2},
    SiteDomains{BridgeSite::linkedin, {"linkedin.com"}, 1},
    SiteDomains{BridgeSite::pinterest, {"pinterest.com"}, 1},
    SiteDomains{BridgeSite::instagram, {"instagram.com"}, 1},
    SiteDomains{BridgeSite::ondesign, {"ondesign.com"}, 1},
    SiteDomains{BridgeSite::dribbble, {"dribbble.com"}, 1},
    SiteDomains{BridgeSite::vimeo, {"vimeo.com"}, 1},
};

}  // namespace

// Linear search of the table. A site without a row gives an empty span, and owns then rejects
// every URL for it.
std::span<const std::string_view> domains(BridgeSite site) {
  for (const auto& entry : siteDomains)
    if (entry.site == site) return {entry.names.data(), entry.count};
  return {};
}

bool owns(BridgeSite site, const Platform::URL& url) {
  // Scheme and host are lower-cased before comparing, so letter case never matters; the table's
  // domains are already lower-case.
  auto scheme = url.scheme();
  if (!scheme || Text::lowercased(*scheme) != "https") return false;
  if (url.user() || url.password()) return false;
  if (url.hasPort()) return false;
  auto host = url.host();
  if (!host) return false;
  std::string lower = Text::lowercased(*host);
  for (std::string_view domain : domains(site)) {
    if (lower == domain) return true;
    // A subdomain needs a dot right before the domain. For "x.com" (5 bytes), "api.x.com" (9
    // bytes) passes because index 9-5-1=3 is '.'. "fox.com" fails because index 1 is 'o'.
    if (lower.size() > domain.size() && lower.ends_with(domain) && lower[lower.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace BridgeSites

const std::string& BridgeMessage::id() const {
  return std::visit([](const auto& k) -> const std::string& { return k.id; }, kind);
}

// Hello and save return none because they carry no site. Page and capture take the site from their
// embedded page.
std::optional<BridgeSite> BridgeMessage::site() const {
  struct Visitor {
    std::optional<BridgeSite> operator()(const Hello&) const { return std::nullopt; }
    std::optional<BridgeSite> operator()(const Save&) const { return std::nullopt; }
    std::optional<BridgeSite> operator()(const Page& p) const { return p.page.site; }
    std::optional<BridgeSite> operator()(const Capture& c) const { return c.page.site; }
    std::optional<BridgeSite> operator()(const Folders& f) const { return f.site; }
    std::optional<BridgeSite> operator()(const Membership& m) const { return m.site; }
    std::optional<BridgeSite> operator()(const Status& s) const { return s.site; }
  };
  return std::visit(Visitor{}, kind);
}
