print("module runs")
return { greeting = "hello" }
