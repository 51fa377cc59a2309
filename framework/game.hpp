#pragma once
// Module game: the board-game engine. Directions, configurations, agent
// states and moves; the boolean grid; the data of one game moment; the
// interfaces of the game outside the engine; the game loop.
#include "game/actions.hpp"
#include "game/agentState.hpp"
#include "game/directions.hpp"
#include "game/gameLoop.hpp"
#include "game/gameState.hpp"
#include "game/gameStateData.hpp"
#include "game/grid.hpp"
#include "game/host.hpp"
#include "game/layout.hpp"
#include "game/positions.hpp"
