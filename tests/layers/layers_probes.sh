#!/bin/sh
# usage: layers_probes.sh CMAKE SOURCE_DIR QT6_DIR
# The layers check (cmake/SkalvoLayers.cmake and cmake/CheckLayers.cmake) run
# over a small house made here, in which each rule is broken once by a file
# or a target of its own, beside files and targets that keep every rule. The
# check must fail naming each breach with its rule, and name nothing that
# keeps the rules. Configuration only: nothing is compiled.
set -eu
cmake=$1
source_dir=$2
qt6_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
house=$work/house
# put FILE LINES...: writes the lines into house/FILE.
put() {
  file=$house/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" > "$file"
}

# Headers that are included.
put app/mainwindow/Window.h '#pragma once'
put app/options/Options.h '#pragma once'
put app/credits/Credits.h '#pragma once'
put app/skin/Skin.h '#pragma once'
put batch/Engine.h '#pragma once'
put imaging/core/Decoder.h '#pragma once'
put imaging/include/janGraphics/Identity.h '#pragma once'
put progressbar/Bar.h '#pragma once'
put progressbar/include/qbProgressBar/Identity.h '#pragma once'
put platform/com/Component.h '#pragma once'

# What keeps the rules: downward, within a room, a component's identity, a
# header no room has.
put app/mainwindow/Window.cpp '#include "Window.h"' '#include "Options.h"' '#include <Skin.h>' \
  '#include "Engine.h"' '#include "qbProgressBar/Identity.h"' '#include "com/Component.h"' '#include <QString>'
put batch/Engine.cpp '#include "Engine.h"' '#include "janGraphics/Identity.h"' '#include <vector>'
put imaging/plugin/Plugin.cpp '#include "Decoder.h"' '#include "janGraphics/Identity.h"' '#include "com/Component.h"'

# One breach a file.
put batch/Upward.cpp '#include "Window.h"'
put settings/Angled.cpp '#include <Engine.h>'
put convert/Relative.cpp '#include "../app/skin/Skin.h"'
put imaging/core/ToBar.cpp '#include "Bar.h"'
put progressbar/ToImaging.cpp '#include "janGraphics/Identity.h"'
put batch/Inside.cpp '#include "imaging/core/Decoder.h"'
put app/skin/ToOptions.cpp '#include "Options.h"'
put app/options/ToCredits.cpp '#include <Credits.h>'
put app/stray/Stray.cpp '#include "Skin.h"'

# The targets: interface libraries, one folder each as in the house.
put CMakeLists.txt \
  'cmake_minimum_required(VERSION 3.25)' \
  'project(LayersProbes CXX)' \
  'set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)' \
  'find_package(Qt6 REQUIRED COMPONENTS Core Widgets)' \
  "include($source_dir/cmake/SkalvoLayers.cmake)" \
  'foreach(folder platform imaging/core imaging/plugin progressbar settings batch convert app/skin app/credits app/options app/stray)' \
  '  add_subdirectory(${folder})' \
  'endforeach()' \
  'skalvo_check_layers(' \
  '  GUARDED keeps_rules by_versionless_name by_alias by_hidden_target by_file by_flag' \
  '  FORBIDDEN skalvo_dialogs TEST layers)'
put platform/CMakeLists.txt 'add_library(skalvo_dialogs INTERFACE)' 'add_library(skalvo_path INTERFACE)'
put imaging/core/CMakeLists.txt 'add_library(imaging_core INTERFACE)'
put imaging/plugin/CMakeLists.txt 'add_library(jangraphics_identity INTERFACE)'
put progressbar/CMakeLists.txt 'add_library(qbprogressbar_identity INTERFACE)'
put settings/CMakeLists.txt \
  'add_library(keeps_rules INTERFACE)' \
  'target_link_libraries(keeps_rules INTERFACE Qt6::Core skalvo_path jangraphics_identity)' \
  'add_library(by_versionless_name INTERFACE)' \
  'target_link_libraries(by_versionless_name INTERFACE Qt::Widgets)' \
  'add_library(settings_widgets ALIAS Qt6::Widgets)' \
  'add_library(by_alias INTERFACE)' \
  'target_link_libraries(by_alias INTERFACE settings_widgets)' \
  'add_library(Hidden::Gui INTERFACE IMPORTED)' \
  'set_target_properties(Hidden::Gui PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Widgets)' \
  'add_library(by_hidden_target INTERFACE)' \
  'target_link_libraries(by_hidden_target INTERFACE Hidden::Gui)' \
  'add_library(by_file INTERFACE)' \
  'target_link_libraries(by_file INTERFACE /usr/lib/libQt6Widgets.so.6)' \
  'add_library(by_flag INTERFACE)' \
  'target_link_libraries(by_flag INTERFACE -lQt6Widgets)'
put batch/CMakeLists.txt 'add_library(batch_inside INTERFACE)' 'target_link_libraries(batch_inside INTERFACE imaging_core)'
put convert/CMakeLists.txt 'add_library(convert_upward INTERFACE)' 'target_link_libraries(convert_upward INTERFACE app_options)'
put app/credits/CMakeLists.txt 'add_library(app_credits INTERFACE)'
put app/options/CMakeLists.txt 'add_library(app_options INTERFACE)' \
  'add_library(options_beside INTERFACE)' 'target_link_libraries(options_beside INTERFACE app_credits skalvo_path)'
put app/skin/CMakeLists.txt 'add_library(skin_upward INTERFACE)' 'target_link_libraries(skin_upward INTERFACE app_options)'
put app/stray/CMakeLists.txt 'add_library(stray INTERFACE)'

"$cmake" -S "$house" -B "$work/build" -DQt6_DIR="$qt6_dir" > "$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "the house of probes does not configure"; }
if "$cmake" -DLAYERS="$work/build/layers" -DSOURCE_DIR="$house" -P "$source_dir/cmake/CheckLayers.cmake" \
     > "$work/check.log" 2>&1; then
  cat "$work/check.log"
  fail "the check passes a house that breaks every rule"
fi
cat "$work/check.log"
# The report, its lines joined, so that a breach and its rule are one line each.
tr -s ' \n' ' ' < "$work/check.log" | sed 's/ (rule: \([^)]*\))/ [\1]\n/g' > "$work/breaches"
expect() {
  grep -qF -- "$1" "$work/breaches" || fail "not reported: $1"
}
above='a room uses only the rooms below it'
expect "batch/Upward.cpp includes \"Window.h\", which is app/mainwindow/Window.h [$above: app/mainwindow/ lies above batch/]"
expect "settings/Angled.cpp includes <Engine.h>, which is batch/Engine.h [$above: batch/ lies above settings/]"
expect "convert/Relative.cpp includes \"../app/skin/Skin.h\", which is app/skin/Skin.h [$above: app/skin/ lies above convert/]"
expect "imaging/core/ToBar.cpp includes \"Bar.h\", which is progressbar/Bar.h [$above: progressbar/ lies beside imaging/, on its level]"
expect "progressbar/ToImaging.cpp includes \"janGraphics/Identity.h\", which is imaging/include/janGraphics/Identity.h [$above: imaging/ lies beside progressbar/, on its level]"
expect "batch/Inside.cpp includes \"imaging/core/Decoder.h\", which is imaging/core/Decoder.h [above a component only its identity is seen"
expect "app/skin/ToOptions.cpp includes \"Options.h\", which is app/options/Options.h [$above: app/options/ lies above app/skin/]"
expect "app/options/ToCredits.cpp includes <Credits.h>, which is app/credits/Credits.h [$above: app/credits/ lies beside app/options/, on its level]"
expect "app/stray/Stray.cpp lies in no room"
widgets='the engine, the command line, the settings and the automation client link no widget library'
expect "by_versionless_name links a widget library: by_versionless_name -> Qt::Widgets -> Qt6::Widgets [$widgets]"
expect "by_alias links a widget library: by_alias -> settings_widgets -> Qt6::Widgets [$widgets]"
expect "by_hidden_target links Hidden::Gui, an imported target that only settings/ sees"
expect "by_file links a widget library: by_file -> /usr/lib/libQt6Widgets.so.6 [$widgets]"
expect "by_flag links a widget library: by_flag -> -lQt6Widgets [$widgets]"
expect "batch_inside (batch/) links imaging_core (imaging/core/) [above a component only its identity is seen"
expect "convert_upward (convert/) links app_options (app/options/) [$above: app/options/ lies above convert/]"
expect "skin_upward (app/skin/) links app_options (app/options/) [$above: app/options/ lies above app/skin/]"
expect "options_beside (app/options/) links app_credits (app/credits/) [$above: app/credits/ lies beside app/options/, on its level]"
expect "stray (app/stray/) lies in no room"
breaches=$(grep -c '\[' "$work/breaches")
[ "$breaches" -eq 19 ] || fail "19 breaches expected, $breaches reported"
for keeps in Window.cpp Engine.cpp Plugin.cpp keeps_rules; do
  if grep -qF "$keeps" "$work/breaches"; then fail "$keeps keeps the rules but is reported"; fi
done
echo "every breach reported with its rule, nothing else"
