// Runs the jump-list controller while mounted inside the main window's router; renders nothing.
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { startWindowsJumpList } from './windowJumpList';

export function WindowsJumpList() {
  const navigate = useNavigate();
  const latestNavigate = useRef(navigate);
  useEffect(() => {
    latestNavigate.current = navigate;
  });
  useEffect(
    () => startWindowsJumpList((path, options) => latestNavigate.current(path, options)),
    [],
  );
  return null;
}
