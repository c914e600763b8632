#pragma once

// Registers the tween components and the character helpers with the component registry, so that
// templates and scripts can name them ("TweenAlpha", "CharaterTweenMove", "TransScale" ...).
void RegisterTweenComponents();
