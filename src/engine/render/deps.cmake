set(sub_deps_render deps_stb)
