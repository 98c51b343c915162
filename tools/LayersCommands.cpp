// tavro-tool commands of optional content.

#include <iostream>

#include "bast/Strings.h"
#include "tools/Tool.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/OptionalContent.h"

namespace {

namespace ADP = Corvane::Varn::ADP;

// One line per optional-content group of OCProperties: its object number,
// generation, name and the state the default configuration gives it.
int LayersCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1) return Tavro::Tool::Usage();
    try {
        Tavro::Tool::TypedSession session(args[0], password);
        const auto catalog = ADP::GetCatalog(session.Doc());
        if (!catalog || !catalog->ocProperties) return 0;
        Corvane::Bast::Errors problems;
        for (const ADP::LayerInfo& layer : ADP::ListLayers(*catalog->ocProperties, &problems)) {
            std::cout << layer.id.number << " " << layer.id.generation << " " << Corvane::Bast::U16ToU8(layer.name)
                      << " " << (layer.on ? "on" : "off") << "\n";
        }
        Tavro::Tool::PrintProblems("layers", problems);
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

Tavro::Tool::CommandRegistration layersReg("layers", &LayersCommand,
                                           "  layers FILE            one line per optional-content group: NUM GEN NAME on|off\n");

}  // namespace
