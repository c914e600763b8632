set(sub_deps_audio deps_stb stb)
