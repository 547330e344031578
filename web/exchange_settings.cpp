// The settings of the program's exchanges: the defaults of ExchangeSettings.
#include "web/exchange.hpp"

ExchangeSettings exchange_settings() { return {}; }
