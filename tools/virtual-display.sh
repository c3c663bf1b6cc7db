# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2034 # the sourcing script uses it
# The screen of the virtual display (Xvfb) that the editor, the tools and the tests start in when
# there is no display; sourced, so that what a user runs needs nothing from the tests.
xvfb_screen="1024x768x24"
