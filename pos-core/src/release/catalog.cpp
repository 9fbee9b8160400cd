#include "release/catalog.hpp"

#include "json/record.hpp"

namespace pos_core {

POS_JSON_DEFINE_RECORD(PosRelease, json::record<PosRelease>("struct PosRelease", json::field("id", &PosRelease::id),
                                                            json::field("version", &PosRelease::version),
                                                            json::field("size", &PosRelease::size),
                                                            json::field("sha256", &PosRelease::sha256),
                                                            json::field("signature", &PosRelease::signature),
                                                            json::field("notes", &PosRelease::notes)))

POS_JSON_DEFINE_RECORD(LatestRelease,
                       json::record<LatestRelease>("struct LatestRelease",
                                                   json::field("release", &LatestRelease::release)))

POS_JSON_DEFINE_RECORD(CatalogPlatform,
                       json::record<CatalogPlatform>("struct CatalogPlatform",
                                                     json::field("platform", &CatalogPlatform::platform),
                                                     json::field("version", &CatalogPlatform::version)))

POS_JSON_DEFINE_RECORD(Catalog, json::record<Catalog>("struct Catalog",
                                                      json::field("download_page", &Catalog::download_page),
                                                      json::field("platforms", &Catalog::platforms)))

json::Result<LatestRelease> LatestRelease::deserialize(std::string_view text) {
  return json::from_text<LatestRelease>(text);
}

json::Result<Catalog> Catalog::deserialize(std::string_view text) { return json::from_text<Catalog>(text); }

}  // namespace pos_core
