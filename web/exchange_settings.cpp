// The settings of the program's exchanges: the defaults of ExchangeSettings.
#include "web/exchange_settings.hpp"

ExchangeSettings exchange_settings() { return {}; }
