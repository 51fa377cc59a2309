/*
 * Builds the featureExtractors module's name table once, on the first call, and keeps it for later
 * calls. Each of the four extractor class names is bound to an ExtractorClass holding its kind,
 * and makeExtractor later builds that kind for a chosen state type.
 */
#include "featureExtractors.hpp"

namespace framework {

const Namespace& featureExtractorsModule() {
  static const Namespace module = [] {
    Namespace members;
    using Kind = ExtractorClass::Kind;
    for (const ExtractorClass& extractorClass : {ExtractorClass{"FeatureExtractor", Kind::Base},
                                                 ExtractorClass{"IdentityExtractor", Kind::Identity},
                                                 ExtractorClass{"CoordinateExtractor", Kind::Coordinate},
                                                 ExtractorClass{"SimpleExtractor", Kind::Simple}})
      members.bind(std::string(extractorClass.name), Binding::thing(extractorClass));
    return members;
  }();
  return module;
}

}  // namespace framework
