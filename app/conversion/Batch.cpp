#include "Batch.h"
#include "ConversionView.h"

namespace conversion {
namespace {

ComponentFactory &componentFactory()
{
    static ComponentFactory factory;
    return factory;
}

} // namespace

void setComponentFactory(ComponentFactory factory) { componentFactory() = std::move(factory); }

} // namespace conversion

void umwandeln_button_Click(ConversionView &)
{
}
