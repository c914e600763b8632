Application.Quit(7)
print("still running")
