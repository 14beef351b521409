function Fact(n: Integer): Integer;
begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;
var i: Integer; s: String;
begin
  s := '';
  for i := 1 to 5 do s := s + IntToStr(i);
  case Length(s) of 1..3: Result := 'a'; 5: Result := Format('%s %.2f', [s, Fact(5) / 7]) else Result := 0 end;
end.