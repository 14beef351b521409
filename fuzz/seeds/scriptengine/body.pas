begin
Result := N0 + 1
end.